# fish completion for kelvogen: stylesheets first, in any letter case, then
# the folders on the way to them, then other files, and the options.
complete -c kelvogen -l no-dialog -d 'Show no dialog, only terminal lines'
complete -c kelvogen -l each -d 'Take each word as one stylesheet, found or not'
complete -c kelvogen -l view -d 'Open each saved document in the viewer'
complete -c kelvogen -s h -l help -d 'Show the usage'
complete -c kelvogen -l version -d 'Show the version'

# As fish's __fish_complete_suffix orders the usual file completions, but
# that one matches ".css" in lower case only.
function __kelvogen_stylesheets
    set -l files (complete -C "__fish_command_without_completions "(commandline -ct))
    string match -ri -- '^.*\.css$' $files
    string match -r -- '^.*/$' $files
    string match -rvi -- '\.css$|/$' $files
end
complete -c kelvogen -k -a '(__kelvogen_stylesheets)'
