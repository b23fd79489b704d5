#include "app/command_line.h"
#include "app/my_app.h"
#include "core/network/api_client.h"
#include "core/network/server_config.h"
#include "core/utils/logging.h"

#include <QApplication>
#include <QCoroTask>
#include <QQmlApplicationEngine>

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(TesselPlugin)
Q_IMPORT_QML_PLUGIN(Tessel_CorePlugin)

int main(int argc, char *argv[])
{
    answerInformationalOptions(argc, argv);

    // A QApplication, not a QGuiApplication: printing goes through the platform's print dialog.
    QApplication application(argc, argv);
    MyApp::configureApplication(application);
    processCommandLine(application);

    ServerConfig::current() = ServerConfig::resolve(QApplication::arguments());
    if (const QString problem = ServerConfig::current().addressProblem(); !problem.isEmpty()) {
        // Logged, not only printed: without a console (Windows) the log file is where it is read.
        qCCritical(lcApp).noquote() << "tesseladmin: refusing to start:" << problem;
        return 2;
    }
    QCoro::waitFor(ApiClient::instance().init());

    QQmlApplicationEngine engine;
    MyApp app(engine);
    if (!app.start())
        return 1;
    return QApplication::exec();
}
