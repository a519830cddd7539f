#include "TMessages.h"

QString ResultMessage(int64_t inputSize, int64_t outputSize, const QString& doneLine, const QString& imagesLine)
{
    const QString images = imagesLine.isEmpty() ? QString() : QLatin1Char('\n') + imagesLine;
    return QString::number(inputSize) + QLatin1String("==>") + QString::number(outputSize) + QLatin1String(" bytes") +
           images + QLatin1String("\n\n") + doneLine;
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
    const double saved = 100.0 * static_cast<double>(inputSize - outputSize) / static_cast<double>(inputSize);
    return QString::number(saved, 'f', 1) + QLatin1String(" %");
}
