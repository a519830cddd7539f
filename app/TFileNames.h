#pragma once

// File names as Qt holds them, and as the kit hands them to the file system.

#include <QFile>
#include <QString>

#include <string>

inline std::string LocalFileName(const QString& fileName)
{
    return QFile::encodeName(fileName).toStdString();
}
