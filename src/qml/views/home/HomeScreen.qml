import QtQuick
import QtQuick.Controls
import Tessel.Core

Page {
    id: screen
    objectName: "homeScreen"

    property AuthController auth
    property CardController cards
    property HomeController home

    Label {
        anchors.centerIn: parent
        text: "اختر عضواً لعرض التفاصيل"
    }
}
