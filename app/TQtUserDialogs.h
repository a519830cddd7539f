#pragma once

// The user's dialogs as Qt's standard file dialogs, input dialog and message boxes.

#include "TUserDialogs.h"

class TQtUserDialogs : public TUserDialogs {
public:
    QStringList OpenFileNames(QWidget* parent, const QString& folder) override;
    QString SaveFileName(QWidget* parent, const QString& folder) override;
    QString FolderName(QWidget* parent, const QString& folder) override;
    bool Confirm(QWidget* parent, const QString& question) override;
    std::optional<QString> Password(QWidget* parent, const QString& fileName, bool wrongBefore) override;
    void ShowMessage(QWidget* parent, const QString& text) override;
    void ShowError(QWidget* parent, const QString& text) override;
};
