# bash completion for analyze-repo                         -*- shell-script -*-
#
# Installed as share/bash-completion/completions/analyze-repo, where
# bash-completion loads it the first time the command is completed; it uses
# that package's helpers (_init_completion, _filedir).

# Succeeds for the spellings the tool takes as true after "=".
_analyze_repo_true()
{
    case $1 in
        1 | t | T | TRUE | true | True) return 0 ;;
    esac
    return 1
}

# COMPREPLY: the values of the option with short letter $1 that begin with $2.
_analyze_repo_values()
{
    local cur=$2
    case $1 in
        f) COMPREPLY=($(compgen -W 'table json' -- "$cur")) ;;
        # Configuration files are TOML; any file when no name fits.
        c)
            _filedir toml
            ((${#COMPREPLY[@]})) || _filedir
            ;;
        p) _filedir -d ;;
        # A repository is a name below reposBaseDir, not a path: nothing to offer.
        r) COMPREPLY=() ;;
    esac
}

# Puts $1 before every entry of COMPREPLY, for a value typed in the same word
# as its option; directories get their slash here, as readline cannot tell.
_analyze_repo_prefix()
{
    local i
    compopt +o filenames 2>/dev/null
    for i in "${!COMPREPLY[@]}"; do
        if [[ $2 == [cp] && -d ${COMPREPLY[i]} ]]; then
            COMPREPLY[i]+=/
            compopt -o nospace 2>/dev/null
        fi
        COMPREPLY[i]=$1${COMPREPLY[i]}
    done
}

_analyze_repo()
{
    local cur prev words cword
    # "=" stays inside a word: --format=json and -f=json are read whole.
    _init_completion -n = || return

    # The words before the cursor, read as the tool reads them: which option
    # waits for its value, and whether the run ends before any value matters
    # (-V/--version, -h/--help; "--" ends the options).
    local i word rest letter value_of=
    for ((i = 1; i < cword; i++)); do
        word=${words[i]}
        if [[ $value_of ]]; then
            value_of=
            continue
        fi
        case $word in
            -- | --version | --help | --help=*) return ;;
            --version=*) _analyze_repo_true "${word#*=}" && return ;;
            --config) value_of=c ;;
            --plugin-dir) value_of=p ;;
            --repo) value_of=r ;;
            --format) value_of=f ;;
            --*) ;;
            -?*)
                rest=${word:1}
                while [[ $rest ]]; do
                    letter=${rest:0:1} rest=${rest:1}
                    case $letter in
                        h) return ;;
                        a | g | V)
                            if [[ $rest == =* ]]; then
                                [[ $letter == V ]] && _analyze_repo_true "${rest:1}" && return
                                break
                            fi
                            [[ $letter == V ]] && return
                            ;;
                        c | p | r | f)
                            [[ $rest ]] || value_of=$letter
                            break
                            ;;
                        *) break ;;
                    esac
                done
                ;;
        esac
    done

    if [[ $value_of ]]; then
        _analyze_repo_values $value_of "$cur"
        return
    fi

    local long='--all --config --format --generate --help --plugin-dir --repo --version'
    local short='-a -c -f -g -h -p -r -V'
    local name
    case $cur in
        --*=*)
            name=${cur%%=*}
            case $name in
                --config) letter=c ;;
                --plugin-dir) letter=p ;;
                --repo) letter=r ;;
                --format) letter=f ;;
                *) return ;;
            esac
            _analyze_repo_values $letter "${cur#*=}"
            # Where "=" breaks words, readline completes only the text after it.
            [[ $COMP_WORDBREAKS == *=* ]] || _analyze_repo_prefix "$name=" $letter
            ;;
        --*) COMPREPLY=($(compgen -W "$long" -- "$cur")) ;;
        -?*)
            # A group of short options: switches, then perhaps one letter
            # whose value is the rest of the word, after an optional "=".
            rest=${cur:1} name=-
            while [[ $rest ]]; do
                letter=${rest:0:1} rest=${rest:1} name+=$letter
                case $letter in
                    c | p | r | f)
                        [[ $rest ]] || break
                        if [[ $rest == =* ]]; then
                            rest=${rest:1} name+==
                            _analyze_repo_values $letter "$rest"
                            [[ $COMP_WORDBREAKS == *=* ]] || _analyze_repo_prefix "$name" $letter
                        else
                            _analyze_repo_values $letter "$rest"
                            _analyze_repo_prefix "$name" $letter
                        fi
                        return
                        ;;
                    a | g | V | h) ;;
                    *) return ;;
                esac
            done
            # A whole group of switches or one letter waiting for its value.
            if [[ ${#cur} -eq 2 ]]; then
                COMPREPLY=($(compgen -W "$short" -- "$cur"))
            else
                COMPREPLY=("$cur")
            fi
            ;;
        *) COMPREPLY=($(compgen -W "$long $short" -- "$cur")) ;;
    esac
} &&
    complete -F _analyze_repo analyze-repo
