#include "x11_resources.h"

// Built without xcb: the resource database can't be read.
std::optional<QByteArray> x11_resource_database()
{
    return std::nullopt;
}
