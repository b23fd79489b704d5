import QtQuick
import QtQuick.Shapes

// Rounds the corners of what lies below it (a picture) by covering the four corner pieces outside
// the arcs in the colour of the surface around it. Decoration only.
Shape {
    id: corners

    property real radius: 8
    // The colour of the surface the rounded item sits on.
    property color color: "white"

    Accessible.ignored: true

    ShapePath {
        strokeWidth: -1
        fillColor: corners.color
        // Top left.
        startX: 0; startY: 0
        PathLine { x: corners.radius; y: 0 }
        PathArc { x: 0; y: corners.radius; radiusX: corners.radius; radiusY: corners.radius; direction: PathArc.Counterclockwise }
        PathLine { x: 0; y: 0 }
    }
    ShapePath {
        strokeWidth: -1
        fillColor: corners.color
        // Top right.
        startX: corners.width; startY: 0
        PathLine { x: corners.width; y: corners.radius }
        PathArc { x: corners.width - corners.radius; y: 0; radiusX: corners.radius; radiusY: corners.radius; direction: PathArc.Counterclockwise }
        PathLine { x: corners.width; y: 0 }
    }
    ShapePath {
        strokeWidth: -1
        fillColor: corners.color
        // Bottom right.
        startX: corners.width; startY: corners.height
        PathLine { x: corners.width - corners.radius; y: corners.height }
        PathArc { x: corners.width; y: corners.height - corners.radius; radiusX: corners.radius; radiusY: corners.radius; direction: PathArc.Counterclockwise }
        PathLine { x: corners.width; y: corners.height }
    }
    ShapePath {
        strokeWidth: -1
        fillColor: corners.color
        // Bottom left.
        startX: 0; startY: corners.height
        PathLine { x: 0; y: corners.height - corners.radius }
        PathArc { x: corners.radius; y: corners.height; radiusX: corners.radius; radiusY: corners.radius; direction: PathArc.Counterclockwise }
        PathLine { x: 0; y: corners.height }
    }
}
