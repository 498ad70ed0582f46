#pragma once
// Texts of the service client (UTF-8 std::string) for the screens.
#include <QString>

#include <string>

inline QString fromStd(const std::string &text)
{
    return QString::fromStdString(text);
}
