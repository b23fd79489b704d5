import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts

// The small amber notice that a newer version is published; clicking it opens the details.
Rectangle {
    id: badge

    property string version: ""
    signal clicked()

    implicitWidth: row.implicitWidth + 20
    implicitHeight: 32
    radius: 16
    color: mouse.containsMouse ? "#FFB300" : "#FFC107"
    border.color: "#FFA000"

    RowLayout {
        id: row
        anchors.centerIn: parent
        spacing: 6

        IconImage {
            source: "qrc:/qt/qml/Tessel/assets/icons/update.svg"
            sourceSize.width: 18
            sourceSize.height: 18
            color: "#3E2723"
        }
        Label {
            objectName: "updateBadgeText"
            text: "تحديث متاح: " + "\u202A" + badge.version + "\u202C"
            font.bold: true
            font.pixelSize: 12
            color: "#3E2723"
        }
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: badge.clicked()
    }
}
