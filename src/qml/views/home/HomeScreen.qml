import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tessel.Core
import Tessel

// Where the admin works after logging in: the rail, the member search and the selected member,
// with the versions along the bottom. Everything shown comes from the controllers.
Page {
    id: screen
    objectName: "homeScreen"

    property AuthController auth
    property MemberSearchController search
    property CardController cards
    property HomeController home
    property VersionCheckController version
    // "Admin" when the login brought no admin record.
    property string adminName: "Admin"

    readonly property bool updateShown: version !== null && version.hasUpdate
    // What the status bar and, when shown, the update badge cover at the bottom of the columns.
    readonly property real coveredBottom: statusBar.height + (updateShown ? badge.height + 16 : 0)

    Component.onCompleted: searchPane.focusField()

    RowLayout {
        anchors.fill: parent
        spacing: 0

        NavigationRail {
            objectName: "navigationRail"
            Layout.fillHeight: true
            userName: screen.adminName
            selectedIndex: screen.home ? screen.home.selectedIndex : 0
            bottomInset: screen.coveredBottom
            onDestinationChosen: function (index) {
                if (index === 1)
                    App.navigator.push("/print-settings")
                else if (screen.home)
                    screen.home.setSelectedIndex(0)
            }
            onLogoutRequested: App.auth.logoutAsync()
        }

        Rectangle { Layout.fillHeight: true; Layout.preferredWidth: 1; color: "#E0E0E0" }

        MemberSearchPane {
            id: searchPane
            objectName: "searchPane"
            Layout.preferredWidth: 350
            Layout.fillHeight: true
            focus: true
            search: screen.search
            bottomInset: screen.coveredBottom
        }

        Rectangle { Layout.fillHeight: true; Layout.preferredWidth: 1; color: "#E0E0E0" }

        Item {
            objectName: "detailArea"
            Layout.fillWidth: true
            Layout.fillHeight: true

            readonly property var member: screen.search ? screen.search.selectedMember : undefined

            Label {
                objectName: "detailHint"
                anchors.centerIn: parent
                visible: parent.member === undefined
                text: "اختر عضواً لعرض التفاصيل"
                color: "#9E9E9E"
                font.pixelSize: 16
            }

            // Stands in for the member's detail view until that screen exists.
            Label {
                objectName: "selectedMemberName"
                anchors.centerIn: parent
                width: parent.width - 48
                visible: parent.member !== undefined
                text: parent.member !== undefined ? parent.member.fullName : ""
                font.pixelSize: 22
                font.bold: true
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
            }
        }
    }

    StatusBar {
        id: statusBar
        objectName: "statusBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        latestVersion: screen.version ? screen.version.latestVersion : ""
        currentVersion: screen.version ? screen.version.currentVersion : ""
    }

    UpdateBadge {
        id: badge
        objectName: "updateBadge"
        // The bottom right corner, whatever the reading direction.
        LayoutMirroring.enabled: false
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.bottom: statusBar.top
        anchors.bottomMargin: 8
        visible: screen.updateShown
        version: screen.version ? screen.version.latestVersion : ""
        onClicked: screen.version.showUpdateDialog()
    }

    UpdateDialog {
        id: updateDialog
        controller: screen.version
    }

    Connections {
        target: screen.version
        function onUpdateDialogRequested() { updateDialog.open() }
    }
}
