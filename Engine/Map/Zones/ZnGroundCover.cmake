# Ground cover of the zones: built into the map library, with its tests on the recording back end.
target_sources(EngineMap PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ZnGroundCover.cpp)

th_tests(EngineMapGroundCoverTests LABEL map SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Tests/ZnGroundCoverTest.cpp
    LIBS EngineMap EngineModelWriter EngineGrRecord)
