# Run by CTest: gives every test named in test_costs.txt ("<seconds> <test name>" a line) its COST. A name
# that this build does not have is passed over.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/test_costs.txt qrv_cost_lines REGEX "^[0-9]")
foreach(qrv_cost_line IN LISTS qrv_cost_lines)
  string(REGEX MATCH "^([0-9.]+) (.+)$" qrv_cost_match "${qrv_cost_line}")
  set_tests_properties("${CMAKE_MATCH_2}" PROPERTIES COST ${CMAKE_MATCH_1})
endforeach()
