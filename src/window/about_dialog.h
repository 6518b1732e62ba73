#pragma once

#include "langinfo/langinfo.h"

#include <QDialog>

class QScreen;

// The program's name, version and author under a small two-layer face.
class AboutDialog : public QDialog
{
    Q_OBJECT

public:
    // Opens on SCREEN, where the clock is, when given.
    AboutDialog(const InterfaceTexts &lang, const QString &base_path, QScreen *screen = nullptr);
};
