#pragma once
// The data-log file handle. (Filled in with the data-log flush.)
class TTextFileNS4 {};
