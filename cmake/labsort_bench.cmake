# Benchmark of the row sort and the label set, on the stand-in host (needs the tests' targets).
find_package(benchmark REQUIRED)
add_executable(labsort_bench ${PROJECT_SOURCE_DIR}/bench/labsort_bench.cpp
                             $<TARGET_OBJECTS:orvane_test_core>)
target_include_directories(labsort_bench PRIVATE ${PROJECT_SOURCE_DIR}/src/mmatrix
                                                 ${PROJECT_SOURCE_DIR}/tests/host)
target_link_libraries(labsort_bench PRIVATE orvane_host benchmark::benchmark)
