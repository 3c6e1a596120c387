"""The stubs (__init__.pyi) match the module: mypy.stubtest finds nothing amiss,
the signatures of what the extension defines (which stubtest cannot read) have
the stubs' parameters, and the example under examples/ type-checks with them."""

from __future__ import annotations

import ast
import inspect
import os
import re
import subprocess
import sys
from pathlib import Path
from typing import Optional

import pytest

import brackenmoor_dat as bd

HERE = Path(__file__).resolve().parent
STUBS = Path(bd.__file__).with_suffix(".pyi")
EXAMPLE = HERE.parents[3] / "examples" / "archive_summary.py"
# Where mypy keeps its cache, outside the source tree.
CHECK_DIRECTORY = Path(os.environ.get("BRACKENMOOR_PYTHON_STUB_CHECK_DIRECTORY", HERE))

# A parameter as a signature shows it: its name, "positional", "keyword" (after
# a bare *), "self", or "*args"/"**kwargs", and its default's text or None.
Parameter = tuple[str, str, Optional[str]]


def run_mypy(*arguments: str) -> subprocess.CompletedProcess[str]:
    CHECK_DIRECTORY.mkdir(parents=True, exist_ok=True)
    return subprocess.run([sys.executable, "-m", *arguments], cwd=CHECK_DIRECTORY,
                          capture_output=True, text=True)


def test_stubtest_finds_the_stubs_and_the_module_alike() -> None:
    run = run_mypy("mypy.stubtest", "brackenmoor_dat", "--allowlist",
                   str(HERE / "stubtest_allowlist.txt"))
    assert run.returncode == 0, run.stdout + run.stderr


def test_the_example_type_checks_strictly() -> None:
    run = run_mypy("mypy", "--strict", str(EXAMPLE))
    assert run.returncode == 0, run.stdout + run.stderr


def split_top_level(text: str) -> list[str]:
    """`text` split at the commas outside brackets."""
    parts, depth, start = [], 0, 0
    for index, character in enumerate(text):
        depth += {"[": 1, "(": 1, "]": -1, ")": -1}.get(character, 0)
        if character == "," and depth == 0:
            parts.append(text[start:index])
            start = index + 1
    parts.append(text[start:])
    return [part.strip() for part in parts if part.strip()]


def extension_signature(name: str, value: object) -> list[Parameter]:
    """The parameters of `value`, defined by the extension, from the signature
    pybind11 writes at the start of its docstring."""
    doc = inspect.getdoc(value) or ""
    match = re.match(rf"{re.escape(name)}\((.*)\) -> ", doc.splitlines()[0])
    assert match, f"no signature in the docstring of {name}: {doc!r}"
    parameters: list[Parameter] = []
    kind = "positional"
    for part in split_top_level(match.group(1)):
        if part == "*":
            kind = "keyword"
            continue
        declared, _, default = part.partition(" = ")
        parameter_name = declared.split(":")[0].strip()
        parameters.append((parameter_name, "self" if parameter_name == "self" else kind,
                           default or None))
    return parameters


def stub_signature(function: ast.FunctionDef) -> list[Parameter]:
    arguments = function.args
    parameters: list[Parameter] = []
    positional = arguments.posonlyargs + arguments.args
    defaults = [None] * (len(positional) - len(arguments.defaults)) + arguments.defaults
    for argument, default in zip(positional, defaults):
        kind = "self" if argument.arg == "self" else "positional"
        parameters.append((argument.arg, kind, ast.unparse(default) if default else None))
    for argument, default in zip(arguments.kwonlyargs, arguments.kw_defaults):
        parameters.append((argument.arg, "keyword", ast.unparse(default) if default else None))
    return parameters


def stub_definitions() -> dict[str, ast.stmt]:
    """Every top-level definition of the stubs, and every member of their classes
    as CLASS.MEMBER."""
    definitions: dict[str, ast.stmt] = {}
    for node in ast.parse(STUBS.read_text()).body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            definitions[node.name] = node
        if isinstance(node, ast.ClassDef):
            for member in node.body:
                if isinstance(member, ast.FunctionDef):
                    definitions[f"{node.name}.{member.name}"] = member
    return definitions


def is_from_extension(value: object) -> bool:
    return type(value).__name__ in ("builtin_function_or_method", "instancemethod")


def extension_callables() -> dict[str, object]:
    """What the extension defines: its functions, and its classes' methods."""
    found: dict[str, object] = {}
    for name in bd.__all__:
        value = getattr(bd, name)
        if is_from_extension(value):
            found[name] = value
        elif isinstance(value, type) and value.__module__ == "brackenmoor_dat" and \
                type(value).__name__ == "pybind11_type":
            for member_name, member in vars(value).items():
                # pybind11 documents an __init__ only where a constructor is defined.
                if is_from_extension(member) or \
                        (member.__doc__ or "").startswith(f"{member_name}(self:"):
                    found[f"{name}.{member_name}"] = member
    return found


@pytest.mark.parametrize("name", sorted(extension_callables()))
def test_what_the_extension_defines_has_the_stubs_parameters(name: str) -> None:
    definition = stub_definitions().get(name)
    assert isinstance(definition, ast.FunctionDef), f"{name} is missing from the stubs"
    runtime = extension_signature(name.rpartition(".")[2], extension_callables()[name])
    assert runtime == stub_signature(definition)


def test_the_extension_s_properties_are_properties_in_the_stubs() -> None:
    definitions = stub_definitions()
    for class_name in ("Archive", "FileIterator"):
        for name, member in vars(getattr(bd, class_name)).items():
            if isinstance(member, property):
                stub = definitions.get(f"{class_name}.{name}")
                assert isinstance(stub, ast.FunctionDef) and any(
                    isinstance(decorator, ast.Name) and decorator.id == "property"
                    for decorator in stub.decorator_list), f"{class_name}.{name}"
