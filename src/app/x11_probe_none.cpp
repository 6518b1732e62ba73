/*
 * Answers true for every name, without trying to connect.
 */
#include "display_probe.h"

bool x_display_opens(const QByteArray &)
{
    return true;
}
