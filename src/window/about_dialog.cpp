#include "about_dialog.h"

#include "desktop/clock_desktop.h"
#include "face_catalogue.h"
#include "face_fallback.h"
#include "orlune.h"

#include <QCoreApplication>
#include <QDir>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

namespace {

struct AboutPictures
{
    QString base_path;
    qreal device_pixel_ratio = 0;
    QIcon icon;
    QPixmap picture;
};

// Read once a run: read anew at every opening, each copy of the icon would leave its own scaled
// sizes in Qt's pixmap cache, and the clock would grow by a quarter megabyte an opening until
// that cache is full.
const AboutPictures &about_pictures(const QString &base_path, qreal device_pixel_ratio)
{
    static AboutPictures *pictures = nullptr;
    if (pictures == nullptr) {
        pictures = new AboutPictures;
        // Pixmaps must go before the application object does.
        qAddPostRoutine([] {
            delete pictures;
            pictures = nullptr;
        });
    }
    const QDir resources(base_path);
    if (pictures->base_path != base_path || pictures->icon.isNull())
        pictures->icon = QIcon(load_png(resources.filePath(face_file(two_layer_design, 'b'))));
    // The picture follows the scale of the screen the window opens on.
    if (pictures->base_path != base_path || pictures->device_pixel_ratio != device_pixel_ratio
        || pictures->picture.isNull()) {
        pictures->picture = load_sharp_png(resources.filePath(face_file(two_layer_design, 'm')),
                                           device_pixel_ratio);
    }
    pictures->base_path = base_path;
    pictures->device_pixel_ratio = device_pixel_ratio;
    return *pictures;
}

} // namespace

AboutDialog::AboutDialog(const InterfaceTexts &lang, const QString &base_path, QScreen *screen)
{
    setWindowTitle(QStringLiteral("О программе"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint);
    // On the clock's monitor, and with that monitor's scale: a dialog without a parent would open
    // on the primary one, and a layer surface stays on the output it is made on.
    if (screen != nullptr) {
        createWinId();
        windowHandle()->setScreen(screen);
    }
    const AboutPictures &pictures = about_pictures(base_path, devicePixelRatioF());
    setWindowIcon(pictures.icon);

    auto *layout = new QVBoxLayout;
    auto *picture = new QLabel;
    picture->setPixmap(pictures.picture);
    picture->setAlignment(Qt::AlignCenter);
    layout->addWidget(picture);

    auto *lines = new QLabel(QStringLiteral("Orlune\n%1 " ORLUNE_VERSION "\n%2, 2024.")
                                 .arg(text(lang.version), text(lang.author)));
    lines->setAlignment(Qt::AlignCenter);
    layout->addWidget(lines);

    resize(350, 350);
    auto *close_button = new QPushButton(text(lang.close));
    connect(close_button, &QPushButton::clicked, this, &QWidget::close);
    layout->addWidget(close_button);
    setLayout(layout);
}

void Orlune::show_about_dialog()
{
    AboutDialog dialog(*state.lang, state.base_path,
                       windowHandle() != nullptr ? windowHandle()->screen() : nullptr);
    desktop.prepare_dialog(dialog);
    dialog.exec();
}
