#!/usr/bin/env bash
# Takes the pictures of the operator program anew: runs the view tests
# (offscreen, against the real tunerhub and the bus simulator), which write
# build/screenshots/*.png, and copies the ones that the README and
# docs/inventory.md show to docs/screenshots/.
set -euo pipefail
build=${1:-build}
# The test suites of the tour, the booking editor, the scan, settings and
# properties dialogs and the alert window.
suites=(Tour BookingEditorWindowTest BookingEditorTest ScanDialogTest ScanEndToEndTest ScanRequestTest
        SettingsDialogFlow SettingsDialogOnServer SettingsMenuEntry SettingsDialogOwnSettings
        SchupoWindowTest TunerPropertiesDialogTest)
filter=$(printf '%s.*:' "${suites[@]}")
for program in app/client_app_tests lists/client_lists_tests tree/client_tree_tests; do
  "$build/tests/client/$program" --gtest_filter="${filter%:}" > /dev/null 2>&1 || { echo "view tests failed"; exit 1; }
done
copy() { cp "$build/screenshots/$1.png" "docs/screenshots/$2.png"; }
mkdir -p docs/screenshots
copy tour_bookings main_window
copy tour_tuner_ferolo tuner_ferolo
copy tour_tuner_dorvex tuner_dorvex
copy tour_presets preset_list
copy tour_booking_editor booking_editor
copy scan_dialog scan_dialog
copy settings_colors settings
copy schupo_alert schupo_alert
copy tuner_properties_rs485 tuner_properties
