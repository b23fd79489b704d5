import QtQuick
import QtQuick.Controls.Material
import QtQuick.Shapes
import Tessel.Core

// The square crop frame over the picked picture: the frame takes 80 % of the view, the area
// outside it is dimmed, and the picture can be dragged with the pointer, zoomed with the wheel
// and, with the keyboard, moved by the arrows and zoomed by + and -. Where the picture sits comes
// from PickImage, which also renders the same crop; this only draws it.
FocusScope {
    id: view

    required property PickImage picker
    // Rounded bottom corners: the toolbar above has the rounded top ones.
    property real radius: 12

    readonly property real frameSide: Math.min(width, height) * 0.8
    // Pixels of the view per source pixel: written out here (the same sum as
    // PickImage.displayScale) so that it follows the picture and the zoom as well as the frame.
    readonly property real displayScale: picker.hasImage
        ? frameSide / Math.min(picker.imageSize.width, picker.imageSize.height) * picker.zoom : 0

    activeFocusOnTab: true
    clip: true
    Accessible.role: Accessible.Graphic
    Accessible.name: "منطقة قص الصورة"
    Accessible.description: "اسحب الصورة لتحريكها واستخدم عجلة الفأرة للتكبير والتصغير"

    // The picture's geometry is in screen directions: nothing here is mirrored.
    LayoutMirroring.enabled: false
    LayoutMirroring.childrenInherit: true

    Keys.onLeftPressed: picker.dragBy(-10, 0, frameSide)
    Keys.onRightPressed: picker.dragBy(10, 0, frameSide)
    Keys.onUpPressed: picker.dragBy(0, -10, frameSide)
    Keys.onDownPressed: picker.dragBy(0, 10, frameSide)
    Keys.onPressed: function (event) {
        if (event.key === Qt.Key_Plus || event.key === Qt.Key_Equal) {
            picker.zoomIn()
            event.accepted = true
        } else if (event.key === Qt.Key_Minus) {
            picker.zoomOut()
            event.accepted = true
        }
    }

    Rectangle {
        id: surface
        anchors.fill: parent
        color: "white"
        radius: view.radius

        // Square top corners: the toolbar sits on them.
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            height: view.radius
            color: "white"
        }
    }

    // The picture the picker decoded (already upright), not the file read again: what is shown
    // is what is cropped, even if the file changes on disk meanwhile.
    PictureItem {
        id: picture
        objectName: "cropPicture"
        image: view.picker.previewImage
        smooth: true
        width: view.picker.imageSize.width * view.displayScale
        height: view.picker.imageSize.height * view.displayScale
        x: view.width / 2 + view.picker.offset.x * view.frameSide - width / 2
        y: view.height / 2 + view.picker.offset.y * view.frameSide - height / 2
        rotation: view.picker.rotation
        Accessible.ignored: true
    }

    // Everything outside the frame, dimmed.
    Item {
        id: frame
        objectName: "cropFrame"
        width: view.frameSide
        height: view.frameSide
        anchors.centerIn: parent
    }
    Rectangle {
        x: 0; y: 0; width: view.width; height: frame.y
        color: Qt.rgba(0, 0, 0, 0.5)
    }
    Rectangle {
        x: 0; y: frame.y + frame.height; width: view.width; height: view.height - y
        color: Qt.rgba(0, 0, 0, 0.5)
    }
    Rectangle {
        x: 0; y: frame.y; width: frame.x; height: frame.height
        color: Qt.rgba(0, 0, 0, 0.5)
    }
    Rectangle {
        x: frame.x + frame.width; y: frame.y; width: view.width - x; height: frame.height
        color: Qt.rgba(0, 0, 0, 0.5)
    }

    // The frame's dotted outline.
    Shape {
        anchors.fill: frame
        ShapePath {
            strokeColor: "white"
            strokeWidth: 2
            strokeStyle: ShapePath.DashLine
            dashPattern: [1, 2]
            fillColor: "transparent"
            startX: 0; startY: 0
            PathLine { x: frame.width; y: 0 }
            PathLine { x: frame.width; y: frame.height }
            PathLine { x: 0; y: frame.height }
            PathLine { x: 0; y: 0 }
        }
    }

    MouseArea {
        id: pointer
        objectName: "cropPointerArea"
        anchors.fill: parent
        cursorShape: pressed ? Qt.ClosedHandCursor : Qt.OpenHandCursor
        property point last

        onPressed: function (mouse) {
            last = Qt.point(mouse.x, mouse.y)
            view.forceActiveFocus()
        }
        onPositionChanged: function (mouse) {
            view.picker.dragBy(mouse.x - last.x, mouse.y - last.y, view.frameSide)
            last = Qt.point(mouse.x, mouse.y)
        }
        onWheel: function (wheel) {
            view.picker.zoomByWheel(wheel.angleDelta.y)
        }
    }

    // Rounds the bottom corners over the picture and the shade: a ring in the dialog's colour
    // whose inner edge is the view's outline, cut to the view, its top beyond the view's top so
    // that the corners under the toolbar stay square.
    Item {
        anchors.fill: parent
        clip: true
        Rectangle {
            x: -view.radius
            y: -3 * view.radius
            width: view.width + 2 * view.radius
            height: view.height + 4 * view.radius
            radius: 2 * view.radius
            color: "transparent"
            border.width: view.radius
            border.color: Material.dialogColor
        }
    }

    Rectangle {
        anchors.fill: parent
        color: "transparent"
        radius: view.radius
        border.width: view.activeFocus ? 2 : 0
        border.color: Theme.primary
    }
}
