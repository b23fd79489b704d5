// The floor for the program's start-up and memory at its login screen: a bare Qt Quick Controls
// window in the Material style with a list of 50 rows, nothing else. bench/startup_vs_bare.py
// starts it and the program side by side and reads when each draws its first frame and how much
// memory it holds then.
//
// With --login ICONS it draws instead what the login screen draws, in plain controls: the logo,
// the two titles, two fields with their icons and labels, the raised button, in the program's
// fonts and colours. ICONS is the folder of the program's pictures (assets/icons). Set against
// it, the program's start-up shows what its own machinery costs beyond the screen's content. It
// takes the program's look from the program's own header (app/interface_look.h), so the two
// cannot drift apart.
#include "app/interface_look.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickStyle>
#include <QUrl>

namespace {

const char *const list = R"(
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
)";

const char *const login = R"(
    import QtQuick
    import QtQuick.Controls
    import QtQuick.Controls.Material
    import QtQuick.Layouts
    ApplicationWindow {
        id: window
        width: 1280; height: 800; visible: true
        font.family: "GillSans"
        Material.primary: "#2196f3"
        Material.accent: "#2196f3"
        LayoutMirroring.enabled: true; LayoutMirroring.childrenInherit: true

        component Field: ColumnLayout {
            property alias label: input.placeholderText
            property string icon
            property alias echoMode: input.echoMode
            property alias input: input
            spacing: 2
            Label {
                Layout.fillWidth: true
                Layout.leftMargin: 30
                text: parent.label
                opacity: 0
                font.pixelSize: 12
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Image {
                    source: icons + "/" + icon + ".svg"
                    sourceSize.width: 22; sourceSize.height: 22
                    opacity: 0.6
                }
                TextField { id: input; Layout.fillWidth: true; horizontalAlignment: TextInput.AlignLeft }
            }
        }

        Page {
            anchors.fill: parent
            ScrollView {
                anchors.fill: parent
                contentWidth: availableWidth
                ColumnLayout {
                    width: Math.min(400, parent.width - 48)
                    x: (parent.width - width) / 2
                    spacing: 16
                    Item { Layout.preferredHeight: Math.max(24, (window.height - 560) / 2) }
                    Image {
                        Layout.alignment: Qt.AlignHCenter
                        Layout.preferredWidth: 120; Layout.preferredHeight: 120
                        source: icons + "/logo-xx.png"
                        sourceSize.width: 120; sourceSize.height: 120
                        fillMode: Image.PreserveAspectFit
                    }
                    Label { Layout.alignment: Qt.AlignHCenter; text: "Velmora Tessel Admin"; font.pixelSize: 28; font.bold: true }
                    Label { Layout.alignment: Qt.AlignHCenter; text: "نظام إدارة وطباعة الكروت"; color: "#757575"; font.pixelSize: 16 }
                    Item { Layout.preferredHeight: 8 }
                    Field {
                        Layout.fillWidth: true; label: "اسم المستخدم"; icon: "person"
                        Component.onCompleted: input.forceActiveFocus()
                    }
                    Field { Layout.fillWidth: true; label: "كلمة المرور"; icon: "lock"; echoMode: TextInput.Password }
                    Button { Layout.fillWidth: true; Layout.preferredHeight: 48; highlighted: true; text: "تسجيل الدخول" }
                }
            }
        }
    }
)";

} // namespace

int main(int argc, char **argv)
{
    const bool loginLike = argc > 2 && qstrcmp(argv[1], "--login") == 0;
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QQmlApplicationEngine engine;
    if (loginLike) {
        InterfaceLook::apply(app);
        engine.rootContext()->setContextProperty(QStringLiteral("icons"),
                                                 QUrl::fromLocalFile(QString::fromLocal8Bit(argv[2])).toString());
    }
    engine.loadData(loginLike ? login : list);
    return engine.rootObjects().isEmpty() ? 1 : app.exec();
}
