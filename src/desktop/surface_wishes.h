#pragma once

// What the clock's layer surface asks of the compositor, as the clock goes through its states:
// the layer it is on and whether it takes the keyboard on a click.
class SurfaceWishes
{
public:
    enum class Layer { Bottom, Top };
    enum class Keyboard { None, OnDemand };

    // The surface is made, or made anew: it appears with no keyboard wish, as KWin would give the
    // keyboard to a surface that may take it, away from what the user is typing.
    void made() { pictured = false; }
    // Its first picture is being painted. From then on a click may give it the keyboard, so that
    // the menu key reaches the clock. True where the wish changes with this picture.
    bool first_picture();
    // KWin's Show Desktop went on or off. True where the layer changes.
    bool show_desktop(bool showing);

    // On the bottom layer, with the desktop; above the desktop window while KWin's Show Desktop
    // raises it over every window.
    Layer layer() const { return above_desktop ? Layer::Top : Layer::Bottom; }
    // No keyboard while above the desktop window: KWin activates a surface of the top layer that
    // comes to accept the keyboard, and an activated window ends Show Desktop.
    Keyboard keyboard() const
    {
        return pictured && !above_desktop ? Keyboard::OnDemand : Keyboard::None;
    }

private:
    bool pictured = false;
    bool above_desktop = false;
};
