import QtQuick
import QtTest
import QuickAccess

UiTestCase {
    name: "ViewRules"

    // The rules themselves are tested in C++; this checks that the markup reaches them with
    // its own types (texts, lists, points, colours) intact.
    function test_the_markup_reaches_the_rules() {
        compare(ViewRules.status_headline_text("", "Reconnecting"), "正在重连")
        compare(ViewRules.meter_label({mapping_running: true, frame_rate_known: true,
                                      frame_rate: 1200}),
                "Mapping frame rate 999 frames per second")
        const running_at_60 = {mapping_running: true, frame_rate_known: true, frame_rate: 60}
        compare([0, 1, 2].map(d => ViewRules.frame_rate_glyph(d, running_at_60)), [0, 6, 0])
        verify(ViewRules.segment_lit(12, 6))
        verify(!ViewRules.segment_lit(12, 0))
        compare(ViewRules.choice_label(["Unavailable", "Stream only"], 1), "Stream only")
        compare(ViewRules.choice_label(["Unavailable", "Stream only"], 2), "")
        compare(ViewRules.wheel_step(Qt.point(0, 0), Qt.point(0, -120)), 1)
        compare(ViewRules.wheel_step(Qt.point(0, 1), Qt.point(0, -120)), 0)
        compare(ViewRules.lan_endpoint_value_text(true, "", "10.0.0.2", 47990, 2),
                "10.0.0.2:47990")
        compare(ViewRules.segment_colour(true, true), Qt.color("#FFB4AB"))
        compare(ViewRules.adjust_to_accent(Qt.color("#806750A4"), Qt.color("#3366CC")),
                Qt.color("#801B5ABE"))
        compare(ViewRules.profile_dialog_y(0, 544), 176)
        verify(ViewRules.start_button_click_stops(true))
    }
}
