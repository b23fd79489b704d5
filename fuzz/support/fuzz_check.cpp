/*
 * Ends a run when a property fails, and gives the targets their JSON text, application object and
 * surrogate helpers. FUZZ_CHECK leads to fuzzFail, which does not return, so code after a check
 * may rely on its condition. Both application helpers look at the same Qt instance, so whichever
 * runs first decides the kind of application.
 */
#include "support/fuzz_check.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <cstdlib>
#include <memory>

void fuzzFail(const char *condition, const char *file, int line, const QString &detail)
{
    std::fprintf(stderr, "\n==FUZZ CHECK FAILED== %s:%d: %s\n  %s\n", file, line, condition,
                 detail.toUtf8().constData());
    // abort need not flush stdio buffers, so the message is pushed out first.
    std::fflush(stderr);
    std::abort();
}

QJsonValue throughJsonText(const QJsonValue &value)
{
    // Wrapped in a list so that scalars travel too.
    const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    FUZZ_CHECK(error.error == QJsonParseError::NoError && document.isArray() && document.array().size() == 1,
               QStringLiteral("Qt cannot read its own JSON: %1 (%2)").arg(QString::fromUtf8(text.left(300)), error.errorString()));
    return document.array().first();
}

QString describe(const QJsonValue &value)
{
    const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(text.left(400));
}

namespace {
// Qt keeps references to argc and argv, so they must outlive the application object.
int g_argc = 1;
char g_name[] = "fuzz";
char *g_argv[] = {g_name, nullptr};
} // namespace

void ensureCoreApplication()
{
    if (QCoreApplication::instance())
        return;
    static std::unique_ptr<QCoreApplication> app(new QCoreApplication(g_argc, g_argv));
}

void ensureGuiApplication()
{
    if (QCoreApplication::instance())
        return;
    // Must precede the constructor, which picks the platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static std::unique_ptr<QGuiApplication> app(new QGuiApplication(g_argc, g_argv));
}

bool hasLoneSurrogate(const QString &text)
{
    // D83D DE00 is skipped as a pair; D83D at the end, or DE00 first, returns true.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate()) {
            if (i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
                ++i;
                continue;
            }
            return true;
        }
        if (c.isLowSurrogate())
            return true;
    }
    return false;
}
