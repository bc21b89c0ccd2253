// A .ui form loaded as a program loads it: through QUiLoader, which finds the label in the
// Designer plugin on Qt's plugin path, with the form's pixmaps named relative to its folder.
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QUiLoader>
#include <QWidget>

#include <memory>

namespace vm::formvalues {

// The form's widget, or null with the reason (naming the file) in `error`.
inline std::unique_ptr<QWidget> loadForm(const QString& path, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return nullptr;
    }
    QUiLoader loader;
    loader.setWorkingDirectory(QFileInfo(file).absoluteDir());
    std::unique_ptr<QWidget> form{loader.load(&file)};
    if (!form)
        error = QStringLiteral("%1: %2").arg(path, loader.errorString());
    return form;
}

}  // namespace vm::formvalues
