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
print looped
print chain
print wild
set kovra-redblack-limit 2
print tree
print dictionary
kill
