#pragma once
// The rollback journal of originals: before a cycle writes into the study
// file, a record of the range's original bytes and of what the cycle writes
// over them is written to the journal folder and synced. A run killed at any
// point leaves records from which the next run tells, byte by byte, what of
// the range is the program's own doing and puts the user's bytes back.
//
// journal_record.h  the record and its layout on disk
// file_lock.h       the lock on a study file while a run works on it
// journal_folder.h  the folder: writing, retiring and finding records
// recovery.h        judging a record against the disk and asking the user

// lib
#include "core/file_lock.h"
#include "core/journal_folder.h"
#include "core/journal_record.h"
#include "core/recovery.h"
