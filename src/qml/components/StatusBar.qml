import QtQuick
import QtQuick.Controls

// The strip along the bottom of the home screen: the published version at the start, the running
// version at the end.
Rectangle {
    id: bar

    property string latestVersion: ""
    property string currentVersion: ""

    // Version texts are left to right inside the Arabic line; without the embedding "1.0.0+0"
    // would read "0+1.0.0".
    function ltr(text) { return "\u202A" + text + "\u202C" }

    implicitHeight: 28
    color: "#F5F5F5"

    Rectangle {
        anchors.top: parent.top
        width: parent.width
        height: 1
        color: "#E0E0E0"
    }

    Label {
        objectName: "statusLatestVersion"
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        text: "الاصدار الحالي للتطبيق : " + (bar.latestVersion.length > 0 ? bar.ltr(bar.latestVersion) : "—")
        font.pixelSize: 11
        color: "#757575"
    }

    Label {
        objectName: "statusCurrentVersion"
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        text: "إصدار التطبيق: " + bar.ltr(bar.currentVersion)
        font.pixelSize: 11
        color: "#757575"
    }
}
