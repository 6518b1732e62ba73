/*
 * Both calls update a stored flag and return true only when its value changed.
 */
#include "surface_wishes.h"

bool SurfaceWishes::first_picture()
{
    if (pictured)
        return false;
    pictured = true;
    return true;
}

bool SurfaceWishes::show_desktop(bool showing)
{
    if (above_desktop == showing)
        return false;
    above_desktop = showing;
    return true;
}
