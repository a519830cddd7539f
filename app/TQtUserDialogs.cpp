/*
 * Shows each question or message as a modal Qt dialog and turns the answer into a plain value.
 * Both file choosers share one helper that the accept mode steers, and a cancelled choice comes
 * back as an empty list, an empty string or nullopt. Nothing is kept between calls, which belong
 * on the interface thread because they create widgets.
 */
#include "TQtUserDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

namespace {

constexpr const char* kPdfFilter = "Portable Document Format (*.pdf)";
constexpr const char* kPdfSuffix = "pdf";

// The chosen files, or none when the dialog was cancelled.
QStringList runFileDialog(QWidget* parent, const QString& title, const QString& folder, QFileDialog::AcceptMode mode)
{
    QFileDialog dialog(parent, title, folder, QString::fromLatin1(kPdfFilter));
    dialog.setAcceptMode(mode);
    // Opening takes several existing files; saving takes one name that need not exist yet.
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFiles : QFileDialog::AnyFile);
    // A name typed without a suffix gets this one: "report" becomes "report.pdf".
    dialog.setDefaultSuffix(QString::fromLatin1(kPdfSuffix));
    if (dialog.exec() != QDialog::Accepted)
        return QStringList();
    return dialog.selectedFiles();
}

} // namespace

QStringList TQtUserDialogs::OpenFileNames(QWidget* parent, const QString& folder)
{
    return runFileDialog(parent, QObject::tr("Load PDF"), folder, QFileDialog::AcceptOpen);
}

QString TQtUserDialogs::SaveFileName(QWidget* parent, const QString& folder)
{
    const QStringList chosen = runFileDialog(parent, QObject::tr("Save PDF"), folder, QFileDialog::AcceptSave);
    // constFirst needs a non-empty list, so a cancelled dialog is handled before it.
    return chosen.isEmpty() ? QString() : chosen.constFirst();
}

QString TQtUserDialogs::FolderName(QWidget* parent, const QString& folder)
{
    return QFileDialog::getExistingDirectory(parent, QObject::tr("Save PDF files in"), folder);
}

bool TQtUserDialogs::Confirm(QWidget* parent, const QString& question)
{
    // Closing the box without choosing counts as no.
    return QMessageBox::question(parent, QApplication::applicationName(), question) == QMessageBox::Yes;
}

std::optional<QString> TQtUserDialogs::Password(QWidget* parent, const QString& fileName, bool wrongBefore)
{
    QString label = QObject::tr("Password for %1:").arg(QFileInfo(fileName).fileName());
    if (wrongBefore)
        label.prepend(QObject::tr("Wrong password.") + QLatin1Char('\n'));
    bool accepted = false;
    const QString password = QInputDialog::getText(parent, QApplication::applicationName(), label,
                                                   QLineEdit::Password, QString(), &accepted);
    // The text is empty both after a cancel and for an accepted empty password; only the flag
    // tells them apart.
    if (!accepted)
        return std::nullopt;
    return password;
}

void TQtUserDialogs::ShowMessage(QWidget* parent, const QString& text)
{
    QMessageBox::information(parent, QApplication::applicationName(), text);
}

void TQtUserDialogs::ShowError(QWidget* parent, const QString& text)
{
    QMessageBox::critical(parent, QApplication::applicationName(), text);
}
