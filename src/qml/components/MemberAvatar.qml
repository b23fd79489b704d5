import QtQuick
import QtQuick.Controls
import Tessel.Core

// A member's round avatar on a light blue disc: his round thumbnail when there is an address
// (only the disc while it loads or when he has no photo), his initial when there is one.
Rectangle {
    id: avatar

    property url thumbnail
    property string initial

    implicitWidth: 40
    implicitHeight: 40
    radius: width / 2
    color: Theme.avatarDisc

    Label {
        anchors.centerIn: parent
        text: avatar.initial
        font.pixelSize: avatar.height * 0.45
        font.bold: true
        color: Theme.primaryDark
    }

    // Already round: the provider cuts the photo to the circle.
    Image {
        objectName: "avatarPhoto"
        anchors.fill: parent
        source: avatar.thumbnail
        sourceSize.width: width
        sourceSize.height: height
        asynchronous: true
        fillMode: Image.PreserveAspectFit
    }
}
