# fish completion for kelvogen: stylesheets first, then other files, and
# the options.
complete -c kelvogen -l no-dialog -d 'Show no dialog, only terminal lines'
complete -c kelvogen -l view -d 'Open each saved document in the viewer'
complete -c kelvogen -s h -l help -d 'Show the usage'
complete -c kelvogen -l version -d 'Show the version'
complete -c kelvogen -k -a '(__fish_complete_suffix .css)'
