// Brevlet's window. A file named on the command line (as the desktop passes one to "Open with")
// is loaded at start; several are taken together for Compress and Decompress.

#include "InterruptCleanup.h"
#include "TForm1.h"
#include "TQtUserDialogs.h"

#include <QApplication>
#include <QStringList>

int main(int argc, char* argv[])
{
    qz::RemoveInterruptedFilesOnSignals();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brevlet"));
    QApplication::setOrganizationName(QStringLiteral("Brevlet"));

    TQtUserDialogs dialogs;
    TForm1 form(dialogs);
    form.show();
    const QStringList files = QApplication::arguments().mid(1);
    if (files.size() == 1)
        form.LoadFile(files.constFirst());
    else if (files.size() > 1)
        form.ChooseFiles(files);
    return QApplication::exec();
}
