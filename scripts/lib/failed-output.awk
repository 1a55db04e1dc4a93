# What one test said in ctest's LastTest.log: from its first failing check on (at most 60
# lines), or, when it names none (a crash, a time-out), its last 30 lines.
# Usage: awk -v name=TEST -f failed-output.awk LastTest.log
/^[0-9]+\/[0-9]+ Testing: / {
    mine = substr($0, index($0, ": ") + 2) == name
    if (mine) {
        n = 0
        first = -1
    }
    next
}
mine && /^<end of output>$/ { mine = 0 }
mine {
    if (first < 0 && /: Failure$/)
        first = n
    lines[n++] = $0
}
END {
    from = first >= 0 ? first : (n > 30 ? n - 30 : 0)
    for (i = from; i < n && i < from + 60; i++)
        print lines[i]
}
