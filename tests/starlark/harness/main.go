// starlark-harness loads one plugin script with stand-ins for the functions
// the updater service offers to plugins, runs its check function against a
// scenario and prints, as JSON, everything the plugin did.
//
//	starlark-harness PLUGIN.star SCENARIO.json
//
// The scenario gives the recipe text the plugin reads, what the GitHub API
// answers for the latest release ("release", or no answer with "http_fail")
// and for the list of tags ("tags", or no answer with "tags_fail"), what
// other addresses answer ("answers", by the whole address, or no answer for
// those in "no_answer"), and the checksum to hand out. Any other address is
// a run error.
package main

import (
	"encoding/json"
	"fmt"
	"os"
	"regexp"
	"strconv"
	"strings"
	"unicode/utf8"

	"go.starlark.net/starlark"
	"go.starlark.net/starlarkstruct"
	"go.starlark.net/syntax"
)

type scenario struct {
	Recipe   string                 `json:"recipe"`
	Release  interface{}            `json:"release"`
	HTTPFail bool                   `json:"http_fail"`
	Tags     interface{}            `json:"tags"`
	TagsFail bool                   `json:"tags_fail"`
	Checksum string                 `json:"checksum"`
	NoRun    bool                   `json:"no_run"`
	Answers  map[string]interface{} `json:"answers"`
	NoAnswer []string               `json:"no_answer"`
}

type call struct {
	Fn   string        `json:"fn"`
	Args []interface{} `json:"args"`
}

type scheduled struct {
	Every    string `json:"every"`
	Function string `json:"function"`
}

type result struct {
	LoadError string            `json:"load_error,omitempty"`
	RunError  string            `json:"run_error,omitempty"`
	Globals   map[string]string `json:"globals"`
	Docs      map[string]string `json:"docs"`
	Schedule  []scheduled       `json:"schedule"`
	Calls     []call            `json:"calls"`
	Recipe    string            `json:"recipe"`
}

// toGo turns a Starlark value into something encoding/json can print.
func toGo(v starlark.Value) interface{} {
	switch x := v.(type) {
	case starlark.NoneType:
		return nil
	case starlark.Bool:
		return bool(x)
	case starlark.String:
		return string(x)
	case starlark.Int:
		i, _ := x.Int64()
		return i
	case *starlark.List:
		out := []interface{}{}
		for i := 0; i < x.Len(); i++ {
			out = append(out, toGo(x.Index(i)))
		}
		return out
	case *starlark.Function:
		return x.Name()
	default:
		return v.String()
	}
}

// fromJSON turns a decoded JSON value into a Starlark value.
func fromJSON(v interface{}) starlark.Value {
	switch x := v.(type) {
	case nil:
		return starlark.None
	case bool:
		return starlark.Bool(x)
	case float64:
		if x == float64(int64(x)) {
			return starlark.MakeInt64(int64(x))
		}
		return starlark.Float(x)
	case string:
		return starlark.String(x)
	case []interface{}:
		elems := make([]starlark.Value, len(x))
		for i, e := range x {
			elems[i] = fromJSON(e)
		}
		return starlark.NewList(elems)
	case map[string]interface{}:
		d := starlark.NewDict(len(x))
		for k, e := range x {
			_ = d.SetKey(starlark.String(k), fromJSON(e))
		}
		return d
	}
	panic(fmt.Sprintf("unexpected JSON value %T", v))
}

type mocks struct {
	sc        scenario
	res       *result
	scheduled []*starlark.Function
}

func (m *mocks) record(name string, args starlark.Tuple) {
	c := call{Fn: name, Args: []interface{}{}}
	for _, a := range args {
		c.Args = append(c.Args, toGo(a))
	}
	m.res.Calls = append(m.res.Calls, c)
}

// fn wraps a stand-in: every call is recorded, and the argument count is
// checked the way a strict host would.
func (m *mocks) fn(module, name string, nargs int,
	impl func(args starlark.Tuple) (starlark.Value, error)) *starlark.Builtin {
	full := module + "." + name
	return starlark.NewBuiltin(full, func(_ *starlark.Thread, b *starlark.Builtin,
		args starlark.Tuple, kwargs []starlark.Tuple) (starlark.Value, error) {
		m.record(full, args)
		if len(kwargs) != 0 || len(args) != nargs {
			return nil, fmt.Errorf("%s: want %d positional arguments, got %d (and %d named)",
				full, nargs, len(args), len(kwargs))
		}
		return impl(args)
	})
}

func str(args starlark.Tuple, i int) (string, error) {
	s, ok := args[i].(starlark.String)
	if !ok {
		return "", fmt.Errorf("argument %d: want string, got %s", i+1, args[i].Type())
	}
	return string(s), nil
}

func module(name string, members starlark.StringDict) *starlarkstruct.Module {
	return &starlarkstruct.Module{Name: name, Members: members}
}

func (m *mocks) predeclared() starlark.StringDict {
	none := func(starlark.Tuple) (starlark.Value, error) { return starlark.None, nil }
	updater := module("updater", starlark.StringDict{
		"pull": m.fn("updater", "pull", 1, none),
		"get_package_file": m.fn("updater", "get_package_file", 3,
			func(starlark.Tuple) (starlark.Value, error) { return starlark.String(m.res.Recipe), nil }),
		"update_checksums": m.fn("updater", "update_checksums", 5,
			func(args starlark.Tuple) (starlark.Value, error) {
				text, err := str(args, 3)
				if err != nil {
					return nil, err
				}
				if _, ok := args[4].(*starlark.List); !ok {
					return nil, fmt.Errorf("checksums: want list, got %s", args[4].Type())
				}
				m.res.Recipe = text
				return starlark.None, nil
			}),
		"push_changes": m.fn("updater", "push_changes", 2, none),
	})
	regex := module("regex", starlark.StringDict{
		"find": m.fn("regex", "find", 2, func(args starlark.Tuple) (starlark.Value, error) {
			pattern, err := str(args, 0)
			if err != nil {
				return nil, err
			}
			text, err := str(args, 1)
			if err != nil {
				return nil, err
			}
			re, err := regexp.Compile(pattern)
			if err != nil {
				return nil, err
			}
			match := re.FindStringSubmatchIndex(text)
			if match == nil {
				return starlark.False, nil
			}
			if re.NumSubexp() > 0 && match[2] >= 0 {
				return starlark.String(text[match[2]:match[3]]), nil
			}
			return starlark.True, nil
		}),
		"replace": m.fn("regex", "replace", 3, func(args starlark.Tuple) (starlark.Value, error) {
			text, err := str(args, 0)
			if err != nil {
				return nil, err
			}
			pattern, err := str(args, 1)
			if err != nil {
				return nil, err
			}
			repl, err := str(args, 2)
			if err != nil {
				return nil, err
			}
			re, err := regexp.Compile(pattern)
			if err != nil {
				return nil, err
			}
			return starlark.String(re.ReplaceAllLiteralString(text, repl)), nil
		}),
	})
	http := module("http", starlark.StringDict{
		"get": m.fn("http", "get", 1, func(args starlark.Tuple) (starlark.Value, error) {
			url, err := str(args, 0)
			if err != nil {
				return nil, err
			}
			var answer interface{}
			var fail bool
			known, listed := m.sc.Answers[url]
			for _, u := range m.sc.NoAnswer {
				fail = fail || u == url
			}
			switch {
			case listed || fail:
				answer = known
			case strings.HasSuffix(url, "/releases/latest"):
				answer, fail = m.sc.Release, m.sc.HTTPFail
			case strings.HasSuffix(url, "/tags?per_page=100"):
				answer, fail = m.sc.Tags, m.sc.TagsFail
			default:
				return nil, fmt.Errorf("http.get: unexpected address %q", url)
			}
			if fail {
				return starlark.None, nil
			}
			body := fromJSON(answer)
			jsonFn := starlark.NewBuiltin("json", func(*starlark.Thread, *starlark.Builtin,
				starlark.Tuple, []starlark.Tuple) (starlark.Value, error) {
				return body, nil
			})
			return starlarkstruct.FromStringDict(starlark.String("response"),
				starlark.StringDict{"json": jsonFn}), nil
		}),
	})
	checksum := module("checksum", starlark.StringDict{
		"calculate_sha256": m.fn("checksum", "calculate_sha256", 1,
			func(starlark.Tuple) (starlark.Value, error) { return starlark.String(m.sc.Checksum), nil }),
	})
	log := module("log", starlark.StringDict{
		"info":  m.fn("log", "info", 1, none),
		"error": m.fn("log", "error", 1, none),
	})
	every := func(period string) *starlark.Builtin {
		return starlark.NewBuiltin("run_every."+period, func(_ *starlark.Thread, _ *starlark.Builtin,
			args starlark.Tuple, kwargs []starlark.Tuple) (starlark.Value, error) {
			if len(args) != 1 || len(kwargs) != 0 {
				return nil, fmt.Errorf("run_every.%s: want one function", period)
			}
			f, ok := args[0].(*starlark.Function)
			if !ok {
				return nil, fmt.Errorf("run_every.%s: want function, got %s", period, args[0].Type())
			}
			m.res.Schedule = append(m.res.Schedule, scheduled{Every: period, Function: f.Name()})
			m.scheduled = append(m.scheduled, f)
			return starlark.None, nil
		})
	}
	runEvery := module("run_every", starlark.StringDict{
		"hour": every("hour"), "day": every("day"), "week": every("week"),
	})
	return starlark.StringDict{
		"updater": updater, "regex": regex, "http": http, "checksum": checksum,
		"log": log, "run_every": runEvery,
	}
}

// currentLanguageError holds a plugin to the Starlark of today, which this
// interpreter (2021) predates: the file must be UTF-8, and a string literal
// may not escape a byte above 0x7f ("\xff", "\377"), which is no character.
// Raw strings keep their backslashes, so they escape nothing.
func currentLanguageError(filename string, src []byte) string {
	if !utf8.Valid(src) {
		return "current Starlark: the file is not UTF-8"
	}
	f, err := syntax.Parse(filename, src, 0)
	if err != nil {
		return err.Error()
	}
	msg := ""
	syntax.Walk(f, func(n syntax.Node) bool {
		lit, ok := n.(*syntax.Literal)
		if !ok || lit.Token != syntax.STRING || msg != "" {
			return msg == ""
		}
		raw := lit.Raw
		if strings.HasPrefix(raw, "r") || strings.HasPrefix(raw, "R") {
			return true
		}
		for i := 0; i+1 < len(raw); i++ {
			if raw[i] != '\\' {
				continue
			}
			i++
			switch {
			case raw[i] == 'x' && i+2 < len(raw):
				if v, err := strconv.ParseUint(raw[i+1:i+3], 16, 8); err == nil && v > 0x7f {
					msg = fmt.Sprintf("current Starlark: non-ASCII hex escape in %s", raw)
				}
			case raw[i] >= '0' && raw[i] <= '7':
				j := i
				for j < len(raw) && j < i+3 && raw[j] >= '0' && raw[j] <= '7' {
					j++
				}
				if v, err := strconv.ParseUint(raw[i:j], 8, 16); err == nil && v > 0x7f {
					msg = fmt.Sprintf("current Starlark: non-ASCII octal escape in %s", raw)
				}
			}
		}
		return msg == ""
	})
	return msg
}

func run() (*result, error) {
	if len(os.Args) != 3 {
		return nil, fmt.Errorf("usage: %s PLUGIN.star SCENARIO.json", os.Args[0])
	}
	raw, err := os.ReadFile(os.Args[2])
	if err != nil {
		return nil, err
	}
	var sc scenario
	if err := json.Unmarshal(raw, &sc); err != nil {
		return nil, fmt.Errorf("scenario: %v", err)
	}
	res := &result{Globals: map[string]string{}, Docs: map[string]string{},
		Schedule: []scheduled{}, Calls: []call{}, Recipe: sc.Recipe}
	m := &mocks{sc: sc, res: res}

	src, err := os.ReadFile(os.Args[1])
	if err != nil {
		return nil, err
	}
	if msg := currentLanguageError(os.Args[1], src); msg != "" {
		res.LoadError = msg
		return res, nil
	}
	thread := &starlark.Thread{Name: "plugin"}
	globals, err := starlark.ExecFile(thread, os.Args[1], src, m.predeclared())
	if err != nil {
		res.LoadError = err.Error()
		return res, nil
	}
	for name, v := range globals {
		switch x := v.(type) {
		case starlark.String:
			res.Globals[name] = string(x)
		case *starlark.Function:
			res.Docs[name] = x.Doc()
		}
	}
	if sc.NoRun || len(m.scheduled) == 0 {
		return res, nil
	}
	if _, err := starlark.Call(thread, m.scheduled[0], nil, nil); err != nil {
		res.RunError = err.Error()
	}
	return res, nil
}

func main() {
	res, err := run()
	if err != nil {
		fmt.Fprintln(os.Stderr, err)
		os.Exit(2)
	}
	enc := json.NewEncoder(os.Stdout)
	enc.SetEscapeHTML(false)
	enc.SetIndent("", "  ")
	if err := enc.Encode(res); err != nil {
		fmt.Fprintln(os.Stderr, err)
		os.Exit(2)
	}
}
