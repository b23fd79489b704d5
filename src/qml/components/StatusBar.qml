import QtQuick
import QtQuick.Controls
import Tessel.Core

// The strip along the bottom of the home screen: the published version at the start, the running
// version at the end.
Rectangle {
    id: bar

    property string latestVersion
    property string currentVersion

    // Version texts stay left to right inside the Arabic line; without the embedding "1.0.0+0"
    // would read "0+1.0.0".
    readonly property string latestText: "الاصدار الحالي للتطبيق : "
                                         + (latestVersion.length > 0 ? "\u202A" + latestVersion + "\u202C" : "—")
    readonly property string currentText: "إصدار التطبيق: " + "\u202A" + currentVersion + "\u202C"

    implicitHeight: 28
    color: Theme.statusBar
    Accessible.role: Accessible.StatusBar
    Accessible.name: latestText + "، " + currentText

    Rectangle {
        anchors.top: parent.top
        width: parent.width
        height: 1
        color: Theme.divider
    }

    Label {
        objectName: "statusLatestVersion"
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        text: bar.latestText
        font.pixelSize: 11
        color: Theme.secondaryText
    }

    Label {
        objectName: "statusCurrentVersion"
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        text: bar.currentText
        font.pixelSize: 11
        color: Theme.secondaryText
    }
}
