#include "context_menu.h"

#include "app/settings_file.h"
#include "clock_accessible.h"
#include "desktop/clock_desktop.h"
#include "face_catalogue.h"
#include "orlune.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPixmapCache>

namespace {

void add_entry(QMenu &menu, const char *label, MenuChoice choice)
{
    menu.addAction(text(label))->setData(int(choice));
}

} // namespace

void keep_no_pixmap_cache()
{
    // Qt's Fusion style caches the highlighted submenu arrow under a key that is new at every
    // paint (the palette it draws with is a fresh copy each time), and Qt 5 keeps each key's
    // name even after its picture is dropped: every opening of the sizes would stay in memory
    // for good. With no room in the cache nothing is stored, and the few small pictures of a
    // menu are drawn again at each paint. Nothing the clock paints while it ticks uses it.
    QPixmapCache::setCacheLimit(0);
}

void build_context_menu(QMenu &menu, const InterfaceTexts &lang, const std::string &auto_value)
{
    add_entry(menu, lang.gold_clock, MenuChoice::GoldClock);
    add_entry(menu, lang.cube_clock, MenuChoice::CubeClock);
    add_entry(menu, lang.tolay_clock, MenuChoice::TolayClock);
    menu.addSeparator();
    add_entry(menu, lang.return_place, MenuChoice::ReturnPlace);
    add_entry(menu, lang.save_coord, MenuChoice::SaveCoord);
    if (auto_value == "off")
        add_entry(menu, lang.auto_on, MenuChoice::AutoOn);
    else if (auto_value == "on")
        add_entry(menu, lang.auto_off, MenuChoice::AutoOff);
    QMenu *sizes = menu.addMenu(text(lang.clock_size));
    add_entry(*sizes, lang.small, MenuChoice::Small);
    add_entry(*sizes, lang.everage, MenuChoice::Everage);
    add_entry(*sizes, lang.big, MenuChoice::Big);
    menu.addSeparator();
    add_entry(menu, lang.adout, MenuChoice::About);
    add_entry(menu, lang.exit, MenuChoice::Exit);
}

std::string menu_auto_value(const QString &file_path)
{
    const SettingsRead settings = read_settings(file_path);
    const auto found = settings.document.find("auto");
    if (settings.status != SettingsStatus::Read || found == settings.document.end()
        || found->is_null())
        return "off";
    return found->is_string() ? found->get<std::string>() : found->dump();
}

void Orlune::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    build_context_menu(menu, *state.lang, menu_auto_value(state.file_path));
    update();
    desktop.anchor_menu(menu, event->pos());
    const QAction *chosen = menu.exec(mapToGlobal(event->pos()));
    tell_focus_back(this);
    if (chosen == nullptr)
        return;

    switch (MenuChoice(chosen->data().toInt())) {
    case MenuChoice::GoldClock:
        ChangeClock(face_file(gold_design, 'b'), state.size);
        break;
    case MenuChoice::CubeClock:
        ChangeClock(face_file(square_design, 'b'), state.size);
        break;
    case MenuChoice::TolayClock:
        ChangeClock(face_file(two_layer_design, 'b'), state.size);
        break;
    case MenuChoice::ReturnPlace:
        ReturnCoord();
        break;
    case MenuChoice::SaveCoord:
        SaveCoord();
        break;
    case MenuChoice::AutoOn:
        enable_autostart();
        break;
    case MenuChoice::AutoOff:
        disable_autostart();
        break;
    case MenuChoice::Small:
        ChangeSize(QStringLiteral("m"));
        update();
        break;
    case MenuChoice::Everage:
        ChangeSize(QStringLiteral("s"));
        update();
        break;
    case MenuChoice::Big:
        ChangeSize(QStringLiteral("b"));
        update();
        break;
    case MenuChoice::About:
        show_about_dialog();
        break;
    case MenuChoice::Exit:
        end_program(0);
        break;
    }
}
