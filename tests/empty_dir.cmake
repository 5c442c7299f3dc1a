# cmake -DDIR=folder -P empty_dir.cmake: leaves folder empty, making it if need be.
file(REMOVE_RECURSE "${DIR}")
file(MAKE_DIRECTORY "${DIR}")
