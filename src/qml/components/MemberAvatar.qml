import QtQuick
import QtQuick.Controls

// A member's round avatar on a light blue disc: his photo thumbnail when an address is given
// (only the disc while it loads or when it cannot be loaded), otherwise his initial.
Rectangle {
    id: avatar

    property url photoSource
    property string initial: ""
    readonly property bool photoShown: photo.status === Image.Ready

    implicitWidth: 40
    implicitHeight: 40
    radius: width / 2
    color: "#BBDEFB"

    Label {
        anchors.centerIn: parent
        visible: avatar.photoSource.toString().length === 0
        text: avatar.initial
        font.pixelSize: avatar.height * 0.45
        font.bold: true
        color: "#0D47A1"
    }

    // Loads (through the engine's cached network access) but is drawn by the canvas below, which
    // cuts it to the circle.
    Image {
        id: photo
        visible: false
        asynchronous: true
        cache: true
        source: avatar.photoSource
        sourceSize.width: avatar.width * 2
        sourceSize.height: avatar.height * 2
        onStatusChanged: circle.requestPaint()
    }

    Canvas {
        id: circle
        anchors.fill: parent
        visible: avatar.photoShown
        antialiasing: true

        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            if (photo.status !== Image.Ready || photo.implicitWidth <= 0 || photo.implicitHeight <= 0)
                return
            const scale = Math.max(width / photo.implicitWidth, height / photo.implicitHeight)
            const w = photo.implicitWidth * scale
            const h = photo.implicitHeight * scale
            ctx.save()
            ctx.beginPath()
            ctx.arc(width / 2, height / 2, width / 2, 0, 2 * Math.PI)
            ctx.closePath()
            ctx.clip()
            ctx.drawImage(photo, (width - w) / 2, (height - h) / 2, w, h)
            ctx.restore()
        }
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
    }
}
