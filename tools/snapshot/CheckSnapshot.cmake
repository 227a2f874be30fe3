# Runs the snapshot tool at both scales into a fresh folder and checks that main.png is a PNG of
# the editor's size (1024 x 614 at 0.5, 2048 x 1229 at 1) and controls.png one of the control
# strip's (1180 x 560 scaled).
# Arguments: -DSNAPSHOT=<tool> -DOUT=<scratch folder>

function (check_png file expected_width expected_height)
    if (NOT EXISTS "${file}")
        message (FATAL_ERROR "${file} was not written")
    endif()

    # The signature, then the IHDR chunk: width and height as big-endian 32-bit integers at 16 and 20.
    file (READ "${file}" signature LIMIT 8 HEX)
    if (NOT signature STREQUAL "89504e470d0a1a0a")
        message (FATAL_ERROR "${file} is not a PNG")
    endif()

    file (READ "${file}" width_hex OFFSET 16 LIMIT 4 HEX)
    file (READ "${file}" height_hex OFFSET 20 LIMIT 4 HEX)
    math (EXPR width "0x${width_hex}")
    math (EXPR height "0x${height_hex}")

    if (NOT width EQUAL expected_width OR NOT height EQUAL expected_height)
        message (FATAL_ERROR "${file} is ${width} x ${height}, expected ${expected_width} x ${expected_height}")
    endif()
endfunction()

foreach (case "0.5;1024;614;590;280" "1;2048;1229;1180;560")
    list (GET case 0 scale)
    list (GET case 1 expected_width)
    list (GET case 2 expected_height)
    list (GET case 3 controls_width)
    list (GET case 4 controls_height)
    set (folder "${OUT}/scale-${scale}")

    file (REMOVE_RECURSE "${folder}")
    execute_process (COMMAND "${SNAPSHOT}" --out "${folder}" --scale ${scale} RESULT_VARIABLE result)

    if (NOT result EQUAL 0)
        message (FATAL_ERROR "VorluneSnapshot --scale ${scale} failed: ${result}")
    endif()

    check_png ("${folder}/main.png" ${expected_width} ${expected_height})
    check_png ("${folder}/controls.png" ${controls_width} ${controls_height})
endforeach()

file (REMOVE_RECURSE "${OUT}")
