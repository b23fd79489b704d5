// The floor for the program's start-up and memory at its login screen: a bare Qt Quick Controls
// window in the Material style with a list of 50 rows, nothing else. bench/startup_vs_bare.py
// starts it and the program side by side and reads when each draws its first frame and how much
// memory it holds then.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QQmlApplicationEngine engine;
    engine.loadData(R"(
        import QtQuick
        import QtQuick.Controls
        ApplicationWindow {
            width: 1280; height: 800; visible: true
            LayoutMirroring.enabled: true; LayoutMirroring.childrenInherit: true
            ListView {
                anchors.fill: parent
                model: 50
                delegate: ItemDelegate { width: ListView.view.width; text: "عضو رقم " + (index + 1) }
            }
        }
    )");
    return engine.rootObjects().isEmpty() ? 1 : app.exec();
}
