# SPDX-License-Identifier: MIT
set pagination off
set width 0
set style enabled off
set print pretty off
set confirm off
break trees_ready
run
info sharedlibrary libkovra
print tree
print empty
print dictionary
print entries
print looped
print chain
print wild
print first_word
print last_word
print const_word
print end_word
print rfirst_word
print rmiddle_word
print rlast_word
print rend_word
set var end_as_sentinel.node_ = &dictionary.root_.nil
set var rend_as_sentinel.current.node_ = &dictionary.root_.nil
print end_as_sentinel
print rend_as_sentinel
set kovra-redblack-limit 2
print tree
print dictionary
kill
