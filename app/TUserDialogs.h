#pragma once

// Everything the window asks of the user or tells the user in a modal dialog. The window reaches
// its dialogs only through this interface, so that tests can answer them.

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

class TUserDialogs {
public:
    virtual ~TUserDialogs() = default;

    // The PDF files to load, one or several, starting in folder; empty when the user cancelled.
    virtual QStringList OpenFileNames(QWidget* parent, const QString& folder) = 0;
    // The name to save under, starting in folder; empty when the user cancelled.
    virtual QString SaveFileName(QWidget* parent, const QString& folder) = 0;
    // The folder that copies of several files go to, starting in folder; empty when the user
    // cancelled.
    virtual QString FolderName(QWidget* parent, const QString& folder) = 0;
    // A yes-or-no question; true for yes.
    virtual bool Confirm(QWidget* parent, const QString& question) = 0;
    // The password that opens fileName; wrongBefore tells that the last one was refused.
    // nullopt when the user cancelled.
    virtual std::optional<QString> Password(QWidget* parent, const QString& fileName, bool wrongBefore) = 0;
    // A result, in a box titled with the application's name.
    virtual void ShowMessage(QWidget* parent, const QString& text) = 0;
    // An error, in a box with the error icon titled with the application's name.
    virtual void ShowError(QWidget* parent, const QString& text) = 0;
};
