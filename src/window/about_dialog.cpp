#include "about_dialog.h"

#include "face_catalogue.h"
#include "face_fallback.h"
#include "orlune.h"

#include <QDir>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

AboutDialog::AboutDialog(const InterfaceTexts &lang, const QString &base_path)
{
    const QDir resources(base_path);
    setWindowTitle(QStringLiteral("О программе"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint);
    setWindowIcon(QIcon(load_png(resources.filePath(face_file(two_layer_design, 'b')))));

    auto *layout = new QVBoxLayout;
    auto *picture = new QLabel;
    picture->setPixmap(
        load_sharp_png(resources.filePath(face_file(two_layer_design, 'm')), devicePixelRatioF()));
    picture->setAlignment(Qt::AlignCenter);
    layout->addWidget(picture);

    auto *lines = new QLabel(
        QStringLiteral("Orlune\n%1 1.17\n%2, 2024.").arg(text(lang.version), text(lang.author)));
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
    AboutDialog dialog(*state.lang, state.base_path);
    dialog.exec();
}
