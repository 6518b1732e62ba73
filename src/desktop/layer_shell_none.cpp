/*
 * Takes the place of the layer shell where it is absent: the yes-or-no queries answer false, and
 * placing the clock is an ordinary widget move.
 */
#include "layer_shell.h"

#include <QWidget>

bool layer_shell_available()
{
    return false;
}

void use_layer_shell(LayerCompositor) {}

const char *layer_shell_kind()
{
    return "no LayerShellQt";
}

bool layer_shell_in_use()
{
    return false;
}

bool other_windows_are_layer_surfaces()
{
    return false;
}

void make_layer_surface(QWidget &) {}

void place_layer_surface(QWidget &clock, const QPoint &place)
{
    clock.move(place);
}
