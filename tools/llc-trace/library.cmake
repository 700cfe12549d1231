# The library of llc-trace (everything but main.cc), one list for the tool
# and for the fuzz build, which has no tools and takes this file alone
# (fuzz/trace_render).
add_library(llc_trace_tool STATIC)
target_sources(llc_trace_tool PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/render.cc ${CMAKE_CURRENT_LIST_DIR}/input.cc ${CMAKE_CURRENT_LIST_DIR}/output.cc
  ${CMAKE_CURRENT_LIST_DIR}/time_fit.cc ${CMAKE_CURRENT_LIST_DIR}/pipeline.cc ${CMAKE_CURRENT_LIST_DIR}/when.cc
  ${CMAKE_CURRENT_LIST_DIR}/export.cc ${CMAKE_CURRENT_LIST_DIR}/timeline.cc ${CMAKE_CURRENT_LIST_DIR}/commands.cc
  ${CMAKE_CURRENT_LIST_DIR}/follow.cc)
target_include_directories(llc_trace_tool PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(llc_trace_tool PUBLIC llc_trace_reader)
