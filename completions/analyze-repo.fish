# fish completion for analyze-repo. Installed as
# share/fish/vendor_completions.d/analyze-repo.fish, where fish looks by itself.

# True once the tokens before the cursor end the run before any value
# matters: -V/--version or -h/--help, read as the tool reads them (not as an
# option's value), or "--", after which nothing is an option.
function __analyze_repo_ended
    set -l tokens (commandline -opc)
    set -e tokens[1]
    set -l value_next false
    for token in $tokens
        if test $value_next = true
            set value_next false
            continue
        end
        switch $token
            case -- --version --help '--help=*'
                return 0
            case '--version=*'
                contains -- (string replace -- --version= '' $token) 1 t T TRUE true True
                and return 0
            case --config --plugin-dir --repo --format
                set value_next true
            case '--*'
            case '-?*'
                # Switches, then perhaps one letter whose value is the rest.
                set -l letters (string split '' -- (string sub -s 2 -- $token))
                for i in (seq (count $letters))
                    switch $letters[$i]
                        case h
                            return 0
                        case a g V
                            set -l next (math $i + 1)
                            if test "$letters[$next]" = '='
                                set -l value (string sub -s (math $i + 3) -- $token)
                                if test $letters[$i] = V
                                    contains -- "$value" 1 t T TRUE true True
                                    and return 0
                                end
                                break
                            end
                            test $letters[$i] = V
                            and return 0
                        case c p r f
                            test $i -eq (count $letters)
                            and set value_next true
                            break
                        case '*'
                            break
                    end
                end
        end
    end
    return 1
end

# The part of the current token that is a value: after "--name=", after the
# letter of a short option, or the whole token when it stands alone.
function __analyze_repo_value
    string replace -r -- '^--[^=]*=|^-[agVh]*[cprf]=?' '' "$(commandline -ct)"
    or true
end

complete -c analyze-repo -f
set -l live 'not __analyze_repo_ended'
complete -c analyze-repo -n $live -s a -l all -d 'Also list packages whose upstream is unknown'
complete -c analyze-repo -n $live -s c -l config -x -k \
    -a '(__fish_complete_suffix (__analyze_repo_value) .toml)' -d 'Path to config file'
complete -c analyze-repo -n $live -s f -l format -x -a 'table json' -d 'Output format: table, json'
complete -c analyze-repo -n $live -s g -l generate -d 'Generate missing plugins'
complete -c analyze-repo -n $live -s p -l plugin-dir -x \
    -a '(__fish_complete_directories (__analyze_repo_value))' \
    -d 'Path to plugin directory'
# A repository is a name below reposBaseDir, not a path: nothing to offer.
complete -c analyze-repo -n $live -s r -l repo -x -d 'Repository name to analyze'
complete -c analyze-repo -n $live -s V -l version -d 'Print the version and exit'
complete -c analyze-repo -n $live -s h -l help -d 'Print the usage text'
