/*
 * Asks Qt's event loop to stop with the given status; the call itself returns.
 */
#include "program_exit.h"

#include <QCoreApplication>

void program_exit(int status)
{
    QCoreApplication::exit(status);
}
