#include "face_catalogue.h"
#include "orlune.h"

void Orlune::ChangeSize(const QString &nsize)
{
    const SizeTier *tier = find_size_tier(nsize);
    if (tier == nullptr)
        return;
    state.set_hand_dimensions(*tier);

    // The design comes from the face name; a picture already of the asked size stays as it is,
    // except that "b" always reloads the large one.
    const char size_code = tier->code[0];
    const FaceEntry *face = state.CLKN ? find_face(*state.CLKN) : nullptr;
    if (face != nullptr && (size_code == 'b' || face->size_code != size_code))
        ChangeClock(face_file(face->design, size_code), nsize);
}
