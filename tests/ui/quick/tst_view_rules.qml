import QtQuick
import QtTest
import QuickAccess

UiTestCase {
    id: rules_test
    name: "ViewRules"

    // The meter's values as the markup holds them, each member bound by its name.
    property meterValues clamped
    clamped.mapping_running: true
    clamped.frame_rate_known: true
    clamped.frame_rate: 1200
    property meterValues running_at_60
    running_at_60.mapping_running: true
    running_at_60.frame_rate_known: true
    running_at_60.frame_rate: 60
    property meterValues failed
    failed.output_error: true

    // The rules themselves are tested in C++; this checks that the markup reaches them with
    // its own types (texts, lists, points, colours) intact.
    function test_the_markup_reaches_the_rules() {
        compare(ViewRules.status_headline_text("", "Reconnecting"), "正在重连")
        compare(ViewRules.meter_label(clamped), "Mapping frame rate 999 frames per second")
        compare([0, 1, 2].map(d => ViewRules.frame_rate_glyph(d, running_at_60)), [0, 6, 0])
        verify(ViewRules.segment_lit(12, 6))
        verify(!ViewRules.segment_lit(12, 0))
        compare(ViewRules.choice_label(["Unavailable", "Stream only"], 1), "Stream only")
        compare(ViewRules.choice_label(["Unavailable", "Stream only"], 2), "")
        compare(ViewRules.wheel_step(Qt.point(0, 0), Qt.point(0, -120)), 1)
        compare(ViewRules.wheel_step(Qt.point(0, 1), Qt.point(0, -120)), 0)
        compare(ViewRules.lan_endpoint_value_text(true, "", "10.0.0.2", 47990, 2),
                "10.0.0.2:47990")
        compare(ViewRules.segment_colour(failed, true), Qt.color("#FFB4AB"))
        compare(ViewRules.segment_colour(running_at_60, false), Qt.color("#343236"))
        compare(ViewRules.lan_endpoint_value_colour(true, false, 3, true), Qt.color("#FFB4AB"))
        compare(ViewRules.adjust_to_accent(Qt.color("#806750A4"), Qt.color("#3366CC")),
                Qt.color("#801B5ABE"))
        compare(ViewRules.profile_dialog_y(0, 544), 176)
        verify(ViewRules.start_button_click_stops(true))
    }

    // A misspelt member of the meter's values fails the load, where a value read by name
    // would have read false.
    function test_a_misspelt_meter_value_fails_the_load() {
        let error = ""
        try {
            Qt.createQmlObject("import QuickAccess\nFrameRateMeter { values.output_eror: true }",
                               rules_test, "misspelt")
        } catch (e) {
            error = e.qmlErrors.map(q => q.message).join("; ")
        }
        compare(error, "Cannot assign to non-existent property \"output_eror\"")
        const meter = Qt.createQmlObject(
            "import QuickAccess\nFrameRateMeter { values.output_error: true }", rules_test, "spelt")
        compare(meter.Accessible.name, "Mapping error")
        meter.destroy()
    }
}
