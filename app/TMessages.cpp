/*
 * Turns a job's outcome, an error message or a pair of file sizes into text for the user, keeping
 * no state between calls.
 */
#include "TMessages.h"

#include <QObject>
#include <QStringList>

QString ResultMessage(const qz::TJobOutcome& outcome, const QString& doneLine)
{
    QStringList lines;
    for (const std::string& line : outcome.ResultLines())
        lines.append(QString::fromStdString(line));
    for (const std::string& warning : outcome.Warnings)
        lines.append(QObject::tr("warning: %1").arg(QString::fromStdString(warning)));
    // Without result lines or warnings the text still begins with the two line breaks.
    return lines.join(QLatin1Char('\n')) + QLatin1String("\n\n") + doneLine;
}

QString ErrorText(QString message)
{
    const QChar fullStop = QLatin1Char('.');
    if (!message.isEmpty() && message.back() > fullStop)
        message += fullStop;
    return message;
}

QString SavingText(int64_t inputSize, int64_t outputSize)
{
    if (inputSize <= 0)
        return QString();
    // 1000 bytes cut to 800 give 20.0 %; the guard above keeps the divisor positive.
    const double saved = 100.0 * static_cast<double>(inputSize - outputSize) / static_cast<double>(inputSize);
    return QString::number(saved, 'f', 1) + QLatin1String(" %");
}
